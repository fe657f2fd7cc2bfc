CREATE DATABASE IF NOT EXISTS `mysql_external_ods_nmshop`;

CREATE EXTERNAL TABLE `mysql_external_ods_nmshop`.`nmshop__orders_1` (
  `Id` INT(11) NOT NULL  COMMENT "",
  `Total` DECIMAL(10, 2) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "NmShop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "Orders_1",
  "user" = "root"
);

CREATE EXTERNAL TABLE `mysql_external_ods_nmshop`.`nmshop__orders_2` (
  `Id` INT(11) NOT NULL  COMMENT "",
  `Total` DECIMAL(10, 2) NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "NmShop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "Orders_2",
  "user" = "root"
);

CREATE VIEW `mysql_external_ods_nmshop`.`nmshop__orders__auto_shard` AS
SELECT * FROM `mysql_external_ods_nmshop`.`nmshop__orders_1`
UNION ALL
SELECT * FROM `mysql_external_ods_nmshop`.`nmshop__orders_2`;

CREATE EXTERNAL TABLE `mysql_external_ods_nmshop`.`t_customers` (
  `Id` INT(11) NOT NULL  COMMENT "",
  `Name` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "NmShop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "Customers",
  "user" = "root"
);
