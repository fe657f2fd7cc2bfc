CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`daily` (
  `day` DATE  NOT NULL  COMMENT "",
  `shop_id` BIGINT  NOT NULL  COMMENT "",
  `total` LARGEINT SUM NOT NULL  COMMENT "",
  `cnt` BIGINT SUM NULL  COMMENT ""
) ENGINE=olap
AGGREGATE KEY(`day`, `shop_id`)
COMMENT "daily totals"
DISTRIBUTED BY HASH(`day`, `shop_id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`orders` (
  `id` LARGEINT  NOT NULL  COMMENT "order id",
  `customer` INT  NOT NULL  COMMENT "",
  `amount` DECIMAL(38, 10)  NOT NULL  COMMENT "",
  `note` STRING  NOT NULL  COMMENT "say \"hi\"\\",
  `status` STRING  NOT NULL DEFAULT 'new' COMMENT "",
  `created` DATETIME  NOT NULL DEFAULT now() COMMENT "",
  `tags` ARRAY<STRING>  NOT NULL  COMMENT "",
  `attrs` STRING  NOT NULL  COMMENT "",
  `qty` INT  NOT NULL DEFAULT '42' COMMENT "",
  `label` STRING  NOT NULL  COMMENT "",
  `twice` LARGEINT  NOT NULL  COMMENT "",
  `lower_note` STRING  NOT NULL  COMMENT "",
  `word` STRING  NOT NULL DEFAULT 'it\'s' COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `customer`)
COMMENT "orders \"main\" table"
DISTRIBUTED BY HASH(`id`, `customer`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`visits` (
  `k` LARGEINT  NOT NULL  COMMENT "",
  `v` STRING  NOT NULL  COMMENT "line one line two"
) ENGINE=olap
PRIMARY KEY(`k`)
COMMENT "visits by day"
DISTRIBUTED BY HASH(`k`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE DATABASE IF NOT EXISTS `logs`;

CREATE TABLE IF NOT EXISTS `logs`.`access` (
  `ts` DATETIME  NOT NULL  COMMENT "",
  `path` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`ts`, `path`)
COMMENT ""
DISTRIBUTED BY HASH(`ts`, `path`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
