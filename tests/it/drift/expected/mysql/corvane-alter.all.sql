CREATE DATABASE IF NOT EXISTS `cddl_drift_new`;

CREATE TABLE IF NOT EXISTS `cddl_drift_new`.`coupons` (
  `code` STRING NOT NULL  COMMENT "",
  `percent` TINYINT(4) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`code`)
COMMENT ""
DISTRIBUTED BY HASH(`code`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

-- column `extra` of `cddl_drift_shop`.`notes` is gone at the source
-- ALTER TABLE `cddl_drift_shop`.`notes` DROP COLUMN `extra`;

ALTER TABLE `cddl_drift_shop`.`notes` MODIFY COMMENT "notes, \"kept\"";

ALTER TABLE `cddl_drift_shop`.`orders` MODIFY COLUMN `qty` BIGINT(20) NULL  COMMENT "";

ALTER TABLE `cddl_drift_shop`.`orders` ADD COLUMN `channel` STRING NULL  COMMENT "" AFTER `qty`;

ALTER TABLE `cddl_drift_shop`.`orders` MODIFY COLUMN `price` DECIMAL(12, 2) NULL  COMMENT "";

ALTER TABLE `cddl_drift_shop`.`orders` MODIFY COLUMN `ratio` DOUBLE NULL  COMMENT "";

ALTER TABLE `cddl_drift_shop`.`orders` MODIFY COLUMN `status` TINYINT(4) NULL DEFAULT "1" COMMENT "order state";

-- `cddl_drift_shop`.`order_lines` is rebuilt: key changed: PRIMARY KEY(`order_id`) to PRIMARY KEY(`order_id`, `line`)
CREATE TABLE IF NOT EXISTS `cddl_drift_shop`.`order_lines__rebuild` (
  `order_id` INT(11) NOT NULL  COMMENT "",
  `line` INT(11) NOT NULL  COMMENT "",
  `sku` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`order_id`, `line`)
COMMENT ""
DISTRIBUTED BY HASH(`order_id`, `line`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

INSERT INTO `cddl_drift_shop`.`order_lines__rebuild` (`order_id`, `line`, `sku`) SELECT `order_id`, `line`, `sku` FROM `cddl_drift_shop`.`order_lines`;

ALTER TABLE `cddl_drift_shop`.`order_lines` RENAME `order_lines__old`;

ALTER TABLE `cddl_drift_shop`.`order_lines__rebuild` RENAME `order_lines`;

-- DROP TABLE `cddl_drift_shop`.`order_lines__old`;

CREATE TABLE IF NOT EXISTS `cddl_drift_shop`.`refunds` (
  `id` INT(11) NOT NULL  COMMENT "",
  `order_id` INT(11) NOT NULL  COMMENT "",
  `amount` DECIMAL(10, 2) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

-- `cddl_drift_shop`.`stock` is rebuilt: column `amount` type changed: BIGINT(20) to INT(11)
CREATE TABLE IF NOT EXISTS `cddl_drift_shop`.`stock__rebuild` (
  `id` INT(11) NOT NULL  COMMENT "",
  `amount` INT(11) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

INSERT INTO `cddl_drift_shop`.`stock__rebuild` (`id`, `amount`) SELECT `id`, `amount` FROM `cddl_drift_shop`.`stock`;

ALTER TABLE `cddl_drift_shop`.`stock` RENAME `stock__old`;

ALTER TABLE `cddl_drift_shop`.`stock__rebuild` RENAME `stock`;

-- DROP TABLE `cddl_drift_shop`.`stock__old`;

-- table `cddl_drift_shop`.`legacy` is gone at the source
-- DROP TABLE IF EXISTS `cddl_drift_shop`.`legacy`;

ALTER TABLE `cddl_drift_shard`.`cddl_drift_shard__events__auto_shard` ADD COLUMN `source` STRING NULL  COMMENT "" AFTER `kind`;
